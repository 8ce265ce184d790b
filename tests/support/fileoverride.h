#pragma once

// Root passes every file permission check (CAP_DAC_OVERRIDE), so a test that needs a read-only
// file or folder to be read-only, as it is for the operator, gives that power up first. For good:
// call it in a child process (a death test's, or before exec) only.
namespace tarvex::test {

void GiveUpFileOverride();

}  // namespace tarvex::test
