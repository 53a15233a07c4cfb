/*
 * Reads the arguments in one pass and stops at the first one it cannot take, with `error` set. A
 * flag that needs a value is taken only when another argument follows; a flag with no value falls
 * through to "not understood". A repeated flag overrides the earlier one. The file manager is
 * required.
 */
#include "bridge/options.h"

namespace bridge {

ParsedOptions ParseOptions(const std::vector<std::string>& arguments)
{
    ParsedOptions parsed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (a == "--file-manager" && hasValue) {
            // Moves `i` past the value, so the loop's own increment lands on the next flag.
            parsed.options.fileManager = FileManagerOfKey(arguments[++i]);
            if (!parsed.options.fileManager) {
                parsed.error = "no such file manager: " + arguments[i];
                return parsed;
            }
        } else if (a == "--install-extension") {
            parsed.options.installOnly = true;
        } else if (a == "--socket-folder" && hasValue) {
            parsed.options.socketFolder = arguments[++i];
        } else {
            parsed.error = "not understood: " + a;
            return parsed;
        }
    }
    if (!parsed.options.fileManager)
        parsed.error = "which file manager? --file-manager is missing";
    return parsed;
}

std::string UsageText()
{
    std::string keys;
    for (const std::string& key : FileManagerKeys())
        keys += (keys.empty() ? "" : "|") + key;
    return "usage: TovarinBridge --file-manager " + keys + " [--install-extension] [--socket-folder DIR]\n";
}

} // namespace bridge
