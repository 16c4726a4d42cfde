#pragma once

namespace essai
{

// Counts the calling thread's heap allocations (every form of operator new) while it
// lives; other threads are not counted. Linking it replaces the global operator new.
class CompteAllocations
{
public:
    CompteAllocations();
    ~CompteAllocations();

    CompteAllocations (const CompteAllocations&) = delete;
    CompteAllocations& operator= (const CompteAllocations&) = delete;

    long nombre() const;
};

} // namespace essai
