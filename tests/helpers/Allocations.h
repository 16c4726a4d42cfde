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

// Makes the next operator new on the thread `fil` (its pthread handle, as
// juce::Thread::getThreadId gives it) throw std::bad_alloc, once.
void echouerProchaineAllocation (void* fil);

// Whether the failure asked for has happened.
bool allocationEchouee();

} // namespace essai
