#include "port/PortTexts.h"

std::string comName(int port) {
    return "Com " + std::to_string(port);
}

std::string portOpenFailedText(const std::string& name, PortOpenFailure failure) {
    switch (failure) {
        case PortOpenFailure::InUse:
            return name + " is in use by another program";
        case PortOpenFailure::PermissionDenied:
#ifdef __linux__
            // Serial devices belong to the group 'dialout'; a new group counts only from the
            // next login.
            return name +
                   " could not be opened - permission denied (add your user to the 'dialout' "
                   "group, then log in again)";
#else
            return name + " could not be opened - permission denied";
#endif
        default:
            return name + " could not be opened";
    }
}
