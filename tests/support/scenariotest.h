#pragma once

#include <gtest/gtest.h>

#include "meter/pause.h"
#include "support/pagescenarios.h"
#include "support/portsetup.h"

namespace tarvex::test {

// A test run once per `Param` (a page operation and meter family, or more), at the scaled link
// time of the tests that search ports.
template <typename Param>
class ScenarioTestOf : public testing::TestWithParam<Param> {
  protected:
    void SetUp() override { SetPauseScaleForTests(kProbeScale); }
    void TearDown() override { SetPauseScaleForTests(1.0); }
};

// A test run once per page operation and meter family.
class ScenarioTest : public ScenarioTestOf<MeterCase> {
  public:
    // "adjust_set_rq8a_text": the case's part of the test name.
    static std::string CaseName(const testing::TestParamInfo<MeterCase>& param) {
        return NameOf(param.param);
    }
};

}  // namespace tarvex::test
