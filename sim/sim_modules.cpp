/*
 * Builds the list of protocol modules the server asks in order; the first module that claims a
 * command or port gets it, so the order of these pushes decides which protocol wins any overlap,
 * including between the two framed_module kinds.
 */
#include "sim/discovery_module.h"
#include "sim/framed_module.h"
#include "sim/http_module.h"
#include "sim/mac_assign_module.h"
#include "sim/serial_udp_module.h"
#include "sim/sim_module.h"
#include "sim/text_dialogue_module.h"

namespace volm::sim {

module_list default_modules() {
  module_list modules;
  modules.push_back(std::make_unique<discovery_module>());
  modules.push_back(std::make_unique<mac_assign_module>());
  modules.push_back(std::make_unique<serial_udp_module>());
  modules.push_back(std::make_unique<text_dialogue_module>());
  modules.push_back(std::make_unique<framed_module>(frame_kind::dev));
  modules.push_back(std::make_unique<framed_module>(frame_kind::net));
  modules.push_back(std::make_unique<http_module>());
  return modules;
}

}  // namespace volm::sim
