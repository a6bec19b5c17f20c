#pragma once

#include <QCoreApplication>

namespace libplayer {

// A process-wide QObject made on first use and deleted by a post routine of the application
// object, so that it never outlives it (the library has no release call of its own). Made again
// when used after that. GUI thread only.
template <typename T> class TProcessInstance
{
public:
    static T* Get()
    {
        if (!s_instance) {
            s_instance = new T();
            qAddPostRoutine(&Release);
        }
        return s_instance;
    }

private:
    static void Release()
    {
        T* instance = s_instance;
        s_instance = nullptr;
        delete instance;
    }

    static inline T* s_instance = nullptr;
};

} // namespace libplayer
