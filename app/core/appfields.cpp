#include "app/core/appfields.h"

#include "settings/applink.h"

namespace tovarin {

namespace {

AppFields*& installedFields()
{
    static AppFields* fields = nullptr;
    return fields;
}

} // namespace

AppFields& AppData()
{
    static AppFields standIn;
    AppFields* fields = installedFields();
    return fields ? *fields : standIn;
}

void SetAppData(AppFields* fields)
{
    installedFields() = fields;
}

void LinkAppFieldsToSettings()
{
    // The reader calls AppData at each read, so it follows whichever fields are installed at that
    // moment.
    AppLink::SetTargetWindowIDReader([] { return AppData().targetWindowID; });
}

} // namespace tovarin
