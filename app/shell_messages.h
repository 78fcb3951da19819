// The main window's own message boxes and the About box, with their
// captions, icons and buttons, looked up in the translation catalogue when
// asked for (English built-in texts otherwise).
#pragma once

#include <string>

#include "app/assign_ip_messages.h"

namespace volm {

// "WinSock is not available!" (never translated; caption "Error"), shown
// when the network layer cannot start.
shell_message network_unavailable_message();
// "No device found!" (Message, warning icon).
shell_message no_device_found_message();
// "Opening web page failed." (Error).
shell_message open_web_failed_message();

// The program identity the About box shows.
inline constexpr const char* PROGRAM_SHORT_NAME = "VOLMCfg";
inline constexpr const char* PROGRAM_DESCRIPTION = "VOLM device configuration application";
inline constexpr const char* PROGRAM_BUILD_VARIANT = " (Unicode)";
inline constexpr const char* PROGRAM_BUILD_DATE = "Apr 12 2023";

// The About text: name, description, version, build date, notice line and
// contact address, its labels translated.
std::u16string about_text();
// The About box: about_text() with the caption "About application", no icon.
shell_message about_message();

// "http://%s" of the unit's address text; empty for an empty address.
std::u16string web_page_address(const std::u16string& ip_text);

}  // namespace volm
