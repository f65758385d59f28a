#pragma once

#include "dos/clock.h"
#include "dos/command.h"
#include "dos/console.h"
#include "dos/files.h"

namespace zephlist {

// The platform services a run works through, handed to every stage.
struct Platform {
  Files& files;
  Console& console;
  Clock& clock;
  CommandInterpreter& commands;
};

}  // namespace zephlist
