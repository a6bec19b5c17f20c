#pragma once

#include <string>
#include <thread>

// The playback engine and its decoders (some 150 libraries) load with the first player, which
// then takes 0.1-0.2 s longer. This loads them on a thread of its own beforehand, by the name and
// flags libplayer uses, and keeps them loaded for the process's life (libplayer never unloads
// them either); the first player then finds them there. Not to be started during the start: the
// loader's lock, held meanwhile, would hold up the start's own plug-in loads.
class TEngineWarmUp
{
public:
    explicit TEngineWarmUp(std::string library = DefaultLibrary());
    // Waits for a load under way (at most the rest of it): nothing runs on after its owner.
    ~TEngineWarmUp();
    TEngineWarmUp(const TEngineWarmUp&) = delete;
    TEngineWarmUp& operator=(const TEngineWarmUp&) = delete;

    // The first call starts the load; later calls do nothing. Not waited for.
    void Start();
    bool Started() const { return m_thread.joinable(); }

    static std::string DefaultLibrary();

private:
    const std::string m_library;
    std::thread m_thread;
};
