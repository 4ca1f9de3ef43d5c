#pragma once

#include "app/services.h"
#include "platform/alert.h"
#include "settings/settings_writer.h"

namespace bx::app {

// The warning a window shows when its save did not go through, in words a user can act on and
// in the user's language: another user's file in the way (and where), administrator rights not
// given, or why the copy script failed, told by its exit status (scriptFailureKey). Only for
// outcomes that were not saved.
platform::Alert saveFailureAlert(const Services& services, const settings::StoreOutcome& outcome);

// The copy step of a window's save: the privileged copy run while the window waits for it.
settings::CopyIntoPlace copyWhileWaiting(Services& services, platform::Window& window,
                                         settings::CopyIntoPlace runCopy);

}  // namespace bx::app
