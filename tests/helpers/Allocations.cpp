/*
 * Replaces the global allocation functions so that a test can count one thread's allocations or
 * make one of them fail. Every throwing operator new goes through allouerOuLancer, which first
 * looks for a requested failure, then through allouer, which gets the memory from the C allocator.
 * The counter and its switch are per thread and need no lock, while the requested failure is one
 * atomic shared by all threads. Where malloc is hooked, the hooks do the counting; elsewhere
 * allouer does.
 */
#include "helpers/Allocations.h"
#include "helpers/Sanitizers.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

// The C allocator is hooked too, since the framework allocates with malloc; sanitizers
// own it in their builds, and there operator new alone is counted.
#define ESSAI_COMPTE_MALLOC (! ESSAI_SANITIZER)

namespace
{

// Plain thread-local values with constant initialisers, so the malloc hooks can read them without
// allocating.
thread_local bool arme = false;
thread_local long compte = 0;
// Thread whose next throwing operator new must fail; null when no failure is pending.
std::atomic<void*> filEnEchec { nullptr };

void compter() noexcept
{
    if (arme)
        ++compte;
}

void* allouer (std::size_t n, std::size_t alignement) noexcept
{
    // With the hooks in place, the call to malloc or aligned_alloc below counts itself; counting
    // here too would give two for one.
    if (! ESSAI_COMPTE_MALLOC)
        compter();
    // operator new must give a non-null pointer even for 0 bytes, whereas malloc (0) may return
    // null, which would pass for a failure.
    if (n == 0)
        n = 1;
    if (alignement <= alignof (std::max_align_t))
        return std::malloc (n);
    // The size is rounded up to a multiple of the alignment, as aligned_alloc wants: 100 bytes
    // aligned on 64 become 128.
    return std::aligned_alloc (alignement, (n + alignement - 1) / alignement * alignement);
}

void* allouerOuLancer (std::size_t n, std::size_t alignement)
{
    // The exchange clears the request before throwing, so it fails one allocation only, and it
    // leaves alone a request that another thread has just put in its place. The throw comes before
    // allouer, so this attempt is not counted.
    if (void* vise = filEnEchec.load (std::memory_order_relaxed);
        vise != nullptr && vise == reinterpret_cast<void*> (::pthread_self())
        && filEnEchec.compare_exchange_strong (vise, nullptr))
        throw std::bad_alloc();
    if (void* p = allouer (n, alignement))
        return p;
    throw std::bad_alloc();
}

} // namespace

namespace essai
{

// Restarts the thread's single counter, so two of these must not overlap on one thread: the second
// would reset the first, and whichever ends first stops the counting.
CompteAllocations::CompteAllocations()
{
    compte = 0;
    arme = true;
}

CompteAllocations::~CompteAllocations()
{
    arme = false;
}

// Reads the calling thread's counter, so ask on the thread that built the object.
long CompteAllocations::nombre() const
{
    return compte;
}

void echouerProchaineAllocation (void* fil)
{
    filEnEchec.store (fil);
}

// Also true when no failure was ever requested.
bool allocationEchouee()
{
    return filEnEchec.load() == nullptr;
}

} // namespace essai

#if ESSAI_COMPTE_MALLOC
// glibc's own entry points: calling malloc from its replacement would recurse for ever.
extern "C"
{
void* __libc_malloc (std::size_t) noexcept;
void* __libc_calloc (std::size_t, std::size_t) noexcept;
void* __libc_realloc (void*, std::size_t) noexcept;
void* __libc_memalign (std::size_t, std::size_t) noexcept;

void* malloc (std::size_t n) noexcept
{
    compter();
    return __libc_malloc (n);
}

void* calloc (std::size_t nombre, std::size_t taille) noexcept
{
    compter();
    return __libc_calloc (nombre, taille);
}

// Counts as one allocation even if the block is resized in place.
void* realloc (void* p, std::size_t n) noexcept
{
    compter();
    return __libc_realloc (p, n);
}

void* aligned_alloc (std::size_t alignement, std::size_t n) noexcept
{
    compter();
    return __libc_memalign (alignement, n);
}

int posix_memalign (void** p, std::size_t alignement, std::size_t n) noexcept
{
    compter();
    *p = __libc_memalign (alignement, n);
    return *p != nullptr ? 0 : ENOMEM;
}
}
#endif

void* operator new (std::size_t n) { return allouerOuLancer (n, 0); }
void* operator new[] (std::size_t n) { return allouerOuLancer (n, 0); }
void* operator new (std::size_t n, std::align_val_t a) { return allouerOuLancer (n, static_cast<std::size_t> (a)); }
void* operator new[] (std::size_t n, std::align_val_t a) { return allouerOuLancer (n, static_cast<std::size_t> (a)); }
// The nothrow forms skip allouerOuLancer: they return null on failure and leave a requested
// failure pending.
void* operator new (std::size_t n, const std::nothrow_t&) noexcept { return allouer (n, 0); }
void* operator new[] (std::size_t n, const std::nothrow_t&) noexcept { return allouer (n, 0); }
void* operator new (std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return allouer (n, static_cast<std::size_t> (a)); }
void* operator new[] (std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return allouer (n, static_cast<std::size_t> (a)); }

// Every form of new above takes its memory from malloc or aligned_alloc, so free suits every form
// of delete.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
