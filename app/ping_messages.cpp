/*
 * Builds the message box that reports a ping and pings a unit from its dotted address text;
 * ping_unit parses the text, splits it into octets and sends one echo with the command's time-out.
 */
#include "app/ping_messages.h"

#include "app/ip_rules.h"
#include "protocol/ping.h"
#include "support/translate.h"

namespace volm {

shell_message ping_result_message(bool answered) {
  if (answered) {
    // The spelling is the program's own; scripts compare against it.
    return {tr_text("Ping was succesful.", u"Ping was succesful."), tr_text("Message", u"Message"),
            box_icon::none, box_buttons::ok};
  }
  return {tr_text("Ping failed! IP address is not valid or device is disconnected.",
                  u"Ping failed! IP address is not valid or device is disconnected."),
          tr_text("Error", u"Error"), box_icon::error, box_buttons::ok};
}

bool ping_unit(const std::u16string& ip_text) {
  std::uint32_t value = 0;
  parse_ipv4_text(ip_text.c_str(), &value);
  const ipv4_octets octets = {
      static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
      static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
  // Only PING_ANSWERED counts as an answer; any other result reports failure.
  return ping_device(network_from_octets(octets), PING_COMMAND_TIMEOUT_MS) == PING_ANSWERED;
}

}  // namespace volm
