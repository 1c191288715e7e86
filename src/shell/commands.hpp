#pragma once

#include "platform/invocation.hpp"

namespace shell {

// The program's command handler: answers the commands it knows and declines the rest.
bool dispatch_command(platform::Invocation& call);

}  // namespace shell
