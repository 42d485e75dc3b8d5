/*
 * Keeps the process-wide backend choice, Headless until PlatformSelectBackend replaces it.
 */
#include "platform/backend.h"

namespace {
TBackend g_backend = TBackend::Headless;
}

void PlatformSelectBackend(TBackend backend) { g_backend = backend; }
TBackend PlatformBackend() { return g_backend; }
