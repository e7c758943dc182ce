// The real dialogs behind UserPrompts.
#pragma once

#include <memory>

#include "UserPrompts.h"

std::unique_ptr<UserPrompts> MakeDialogPrompts();
