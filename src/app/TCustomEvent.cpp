/*
 * Carries the caller's int as the event type, cast without a range check.
 */
#include "app/TCustomEvent.h"

TCustomEvent::TCustomEvent(int type) : QEvent(static_cast<QEvent::Type>(type)) {}

TCustomEvent::~TCustomEvent() = default;
