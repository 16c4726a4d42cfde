/*
 * Counts a thread's mutex locks by defining pthread_mutex_lock ahead of the C library's:
 * CompteVerrous arms a thread-local counter, and the replacement increments it before passing the
 * call on.
 */
#include "helpers/Verrous.h"
#include "helpers/Sanitizers.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>

#if ESSAI_SANITIZER || ! defined(__GLIBC__)
 #define ESSAI_COMPTE_VERROUS 0
#else
 #define ESSAI_COMPTE_VERROUS 1
#endif

namespace
{

thread_local bool arme = false;
thread_local long compte = 0;

} // namespace

namespace essai
{

// One at a time per thread: a second would restart the count, and its end would stop the first.
CompteVerrous::CompteVerrous()
{
    compte = 0;
    arme = true;
}

CompteVerrous::~CompteVerrous()
{
    arme = false;
}

long CompteVerrous::nombre() const
{
    return compte;
}

} // namespace essai

#if ESSAI_COMPTE_VERROUS
namespace
{

using Verrouiller = int (*) (pthread_mutex_t*);

// Looked up on first use, without a guarded static: the guard itself may lock.
std::atomic<Verrouiller> verrouillerReel { nullptr };

} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* verrou) noexcept
{
    auto reel = verrouillerReel.load (std::memory_order_acquire);
    if (reel == nullptr)
    {
        reel = reinterpret_cast<Verrouiller> (::dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        // Threads racing here look up the same address, so storing it twice is harmless.
        verrouillerReel.store (reel, std::memory_order_release);
    }
    if (arme)
        ++compte;
    return reel (verrou);
}
#endif
