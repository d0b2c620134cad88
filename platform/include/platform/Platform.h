// The whole platform layer in one include.
#pragma once

#include "platform/Backend.h"
#include "platform/Graphics.h"
#include "platform/InputDriver.h"
#include "platform/Kernel.h"
#include "platform/Messages.h"
#include "platform/Module.h"
#include "platform/Types.h"
#include "platform/Window.h"
