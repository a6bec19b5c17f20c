#pragma once

#include <QDebug>
#include <exception>

// Runs one facade call so that no exception leaves the library: a throw is logged with where
// and gives failed.
class TZAVGuard
{
public:
    template <typename TResult, typename TCall> static TResult Run(const char* where, TResult failed, TCall call)
    {
        try {
            return call();
        } catch (const std::exception& e) {
            qCritical() << where << "failed:" << e.what();
        } catch (...) {
            qCritical() << where << "failed";
        }
        return failed;
    }

    template <typename TCall> static void Do(const char* where, TCall call)
    {
        Run(where, 0, [&] {
            call();
            return 0;
        });
    }
};
