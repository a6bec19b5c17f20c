#include "player/TEngineWarmUp.h"

#include "libplayer/EngineLibrary.h"

#include <utility>

TEngineWarmUp::TEngineWarmUp(std::string library) : m_library(std::move(library)) {}

TEngineWarmUp::~TEngineWarmUp()
{
    if (m_thread.joinable())
        m_thread.join();
}

void TEngineWarmUp::Start()
{
    if (m_thread.joinable())
        return;
    // The handle is dropped, never closed: the libraries stay loaded. A missing library is left
    // for the first player to report.
    m_thread = std::thread([library = m_library] { dlopen(library.c_str(), libplayer::kEngineOpenFlags); });
}

std::string TEngineWarmUp::DefaultLibrary()
{
    return libplayer::kEngineLibrary;
}
