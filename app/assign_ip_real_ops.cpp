// The environment of the real program, kept apart from the procedure so
// that its tests link against fakes only.
#include "app/assign_ip_flow.h"
#include "devconfig/framed_exchange.h"
#include "devconfig/text_dialogue.h"
#include "protocol/assign_by_mac.h"
#include "protocol/device_search.h"
#include "protocol/ping.h"

namespace volm {

assign_ip_env real_assign_ip_env() {
  assign_ip_env env;
  env.mota7_set_ip = mota7_set_ip;
  env.plx4_set_ip = plx4_set_ip;
  env.ozu_set_ip = ozu_set_ip;
  env.assign_by_mac = [](const ip_settings* s, int* acknowledgements) {
    return assign_by_mac_with(s, search_config{}, acknowledgements);
  };
  env.ping = ping_device;
  return env;
}

}  // namespace volm
