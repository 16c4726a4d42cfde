#pragma once

namespace essai
{

// Counts the mutexes that the calling thread locks (pthread_mutex_lock, behind std::mutex and
// the framework's critical sections) while it lives; other threads are not counted. Spin locks
// and try-locks are not counted: they never put the thread to sleep. Sanitized builds own the
// lock functions, and there nothing is counted.
class CompteVerrous
{
public:
    CompteVerrous();
    ~CompteVerrous();

    CompteVerrous (const CompteVerrous&) = delete;
    CompteVerrous& operator= (const CompteVerrous&) = delete;

    long nombre() const;
};

} // namespace essai
