#pragma once

// What the preference store reads of Tovarin's application object: its long
// version text and the target file-manager window's id. The settings folder
// never includes app/ (docs/architecture.md), so both are read through here
// (docs/decisions.md, "The preference store reads App through a link").

#include <functional>
#include <string>

namespace tovarin::AppLink {

// App.LongVersion. App inherits it from rt::Application, so it is read from
// the running application object itself; "" when none exists.
std::string LongVersion();

// App.targetWindowID, as the installed reader answers it; "" while no reader
// is installed. app/ installs one that reads the application object's fields
// (tovarin::LinkAppFieldsToSettings); tests may install their own.
std::string targetWindowID();

// Installs the reader of App.targetWindowID; an empty function removes it.
void SetTargetWindowIDReader(std::function<std::string()> reader);

} // namespace tovarin::AppLink
