#include "helpers/Allocations.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace
{

thread_local bool arme = false;
thread_local long compte = 0;

void* allouer (std::size_t n, std::size_t alignement) noexcept
{
    if (arme)
        ++compte;
    if (n == 0)
        n = 1;
    if (alignement <= alignof (std::max_align_t))
        return std::malloc (n);
    return std::aligned_alloc (alignement, (n + alignement - 1) / alignement * alignement);
}

void* allouerOuLancer (std::size_t n, std::size_t alignement)
{
    if (void* p = allouer (n, alignement))
        return p;
    throw std::bad_alloc();
}

} // namespace

namespace essai
{

CompteAllocations::CompteAllocations()
{
    compte = 0;
    arme = true;
}

CompteAllocations::~CompteAllocations()
{
    arme = false;
}

long CompteAllocations::nombre() const
{
    return compte;
}

} // namespace essai

void* operator new (std::size_t n) { return allouerOuLancer (n, 0); }
void* operator new[] (std::size_t n) { return allouerOuLancer (n, 0); }
void* operator new (std::size_t n, std::align_val_t a) { return allouerOuLancer (n, static_cast<std::size_t> (a)); }
void* operator new[] (std::size_t n, std::align_val_t a) { return allouerOuLancer (n, static_cast<std::size_t> (a)); }
void* operator new (std::size_t n, const std::nothrow_t&) noexcept { return allouer (n, 0); }
void* operator new[] (std::size_t n, const std::nothrow_t&) noexcept { return allouer (n, 0); }
void* operator new (std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return allouer (n, static_cast<std::size_t> (a)); }
void* operator new[] (std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return allouer (n, static_cast<std::size_t> (a)); }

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
