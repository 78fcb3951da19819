#include "sim/discovery_module.h"
#include "sim/sim_module.h"

namespace volm::sim {

module_list default_modules() {
  module_list modules;
  modules.push_back(std::make_unique<discovery_module>());
  return modules;
}

}  // namespace volm::sim
