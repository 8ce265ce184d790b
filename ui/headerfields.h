#pragma once

#include <QString>
#include <functional>

// The main window's Company, User and Note fields, as they read at the moment a page asks (a
// CSV file carries them in its heading). They are never stored.
struct HeaderFields {
    QString company;
    QString user;
    QString note;
};

using HeaderFieldReader = std::function<HeaderFields()>;
