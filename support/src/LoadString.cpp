// String loading by id over the platform's module resources.
#include <climits>

#include "platform/Module.h"
#include "support/PluginSupport.h"

void PIZLoadString(ModuleHandle module, uint32_t id, char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) return;
    buffer[0] = '\0';
    int capacity = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
    platform::loadString(module, id, buffer, capacity);
}
