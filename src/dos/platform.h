#pragma once

#include "platform/clock.h"
#include "platform/command.h"
#include "platform/console.h"
#include "platform/files.h"

namespace zephlist {

// The platform services a run works through, handed to every stage.
struct Platform {
  Files& files;
  Console& console;
  Clock& clock;
  CommandInterpreter& commands;
};

}  // namespace zephlist
