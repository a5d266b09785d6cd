/*
 * Returns the single process-wide TAppState, a function-local static built on first call.
 */
#include "app/AppState.h"

TAppState& AppState() {
    static TAppState state;
    return state;
}
