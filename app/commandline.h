#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "meter/devicetype.h"

// How the window is asked to start.
struct StartOptions {
    std::optional<tarvex::DeviceType> model;  // --model: no model dialog
    QString port;                             // --port: searched before the other ports
    bool allPorts = false;  // --all-ports: probes go to every serial port, not only USB ones
    bool paced = false;     // --paced: every exchange at the meter's described pacing
};

// What the command line asks: start with `options`, or, when `exitCode` is set, print `output`
// (on standard output for exit code 0, else on standard error) and end.
struct CommandLine {
    StartOptions options;
    std::optional<int> exitCode;
    QString output;
};

// What to make of options and arguments that are not the program's own.
enum class OtherArguments {
    Refused,
    // Left to the window system, which takes its own (-platform, -style) when it starts.
    Left,
};

// Reads the program's arguments, the program's name first; prints nothing. --help and --version
// win over everything else, so they answer even beside options that are wrong.
CommandLine ReadCommandLine(const QStringList& arguments,
                            OtherArguments others = OtherArguments::Refused);
