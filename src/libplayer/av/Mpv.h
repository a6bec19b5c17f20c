#pragma once

#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/stream_cb.h>

// The engine functions the facade calls.
#define TAVELO_MPV_FUNCTIONS(X)                                                                                        \
    X(mpv_create)                                                                                                      \
    X(mpv_initialize)                                                                                                  \
    X(mpv_terminate_destroy)                                                                                           \
    X(mpv_set_option_string)                                                                                           \
    X(mpv_observe_property)                                                                                            \
    X(mpv_set_wakeup_callback)                                                                                         \
    X(mpv_set_property_async)                                                                                          \
    X(mpv_get_property)                                                                                                \
    X(mpv_command)                                                                                                     \
    X(mpv_command_async)                                                                                               \
    X(mpv_wait_event)                                                                                                  \
    X(mpv_stream_cb_add_ro)                                                                                            \
    X(mpv_render_context_create)                                                                                       \
    X(mpv_render_context_free)                                                                                         \
    X(mpv_render_context_set_update_callback)                                                                          \
    X(mpv_render_context_update)                                                                                       \
    X(mpv_render_context_render)

namespace AV {
// libmpv and the decoders it pulls in (some two hundred libraries) are loaded when the first
// player is made, not with every program that links the player: a program's start does not pay
// for them. Without the library, mpv_create answers null and every player reports its engine missing.
struct TMpv {
#define TAVELO_MPV_MEMBER(name) decltype(&::name) name = nullptr;
    TAVELO_MPV_FUNCTIONS(TAVELO_MPV_MEMBER)
#undef TAVELO_MPV_MEMBER
};

// Loaded on the first call, once per process.
const TMpv& Mpv();
} // namespace AV
