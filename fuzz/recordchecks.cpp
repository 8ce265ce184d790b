/*
 * Checks the texts of a decoded record one by one: the power and ref texts, then the mode. An
 * absent text passes, and the first bad one ends the run through Require.
 */
#include "recordchecks.h"

#include <string>

#include "fuzzinput.h"

namespace tarvex::fuzz {
namespace {

void RequireCellText(const std::optional<std::string>& text) {
    if (!text) return;
    // Matches anywhere in the text and in lower case only, so "-inf" is caught too.
    Require(text->find("nan") == std::string::npos && text->find("inf") == std::string::npos,
            "no nan or inf in a cell");
    Require(text->find(',') == std::string::npos, "no comma in a number");
}

}  // namespace

void RequireCellTexts(const std::optional<power::RecordTexts>& texts) {
    if (texts) RequireCellTexts(*texts);
}

void RequireCellTexts(const power::RecordTexts& texts) {
    for (const auto& text : texts.power) RequireCellText(text);
    for (const auto& text : texts.ref) RequireCellText(text);
    RequireCellText(texts.mode);
}

}  // namespace tarvex::fuzz
