/*
 * Hands out one shared registry, built empty on the first call.
 */
#include "shell/popup_registry.h"

POPUP_REGISTRY& GetPopupRegistry()
{
    static POPUP_REGISTRY registry;
    return registry;
}
