#pragma once

// Holds a process-wide object made on first use and deleted by an explicit shutdown step,
// so that no QObject outlives the application object. Used from one thread (the GUI thread).
template <typename T> class TInstanceHolder
{
public:
    template <typename TMake> T* Get(TMake make)
    {
        if (!m_instance)
            m_instance = make();
        return m_instance;
    }
    // The object when it has been made, else null; makes nothing.
    T* Existing() const { return m_instance; }
    void Reset()
    {
        delete m_instance;
        m_instance = nullptr;
    }

private:
    T* m_instance = nullptr;
};
