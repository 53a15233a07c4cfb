#pragma once

#include <string>

namespace rt {

// The framework's file type: a name, the file-name extensions, and the
// four-character type and creator codes. A value; registering it changes
// nothing on this platform.
class FileType final {
public:
    const std::string& Name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    const std::string& Extensions() const { return m_extensions; }
    void SetExtensions(std::string extensions) { m_extensions = std::move(extensions); }
    const std::string& MacType() const { return m_macType; }
    void SetMacType(std::string code) { m_macType = std::move(code); }
    const std::string& MacCreator() const { return m_macCreator; }
    void SetMacCreator(std::string code) { m_macCreator = std::move(code); }

private:
    std::string m_name;
    std::string m_extensions;
    std::string m_macType;
    std::string m_macCreator;
};

} // namespace rt
