#pragma once

// Set in builds under ThreadSanitizer or AddressSanitizer, which own the allocator and the
// mutexes and multiply the memory that a process touches. GCC tells with macros, clang with
// __has_feature.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
 #define ESSAI_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
  #define ESSAI_SANITIZER 1
 #endif
#endif
#ifndef ESSAI_SANITIZER
 #define ESSAI_SANITIZER 0
#endif
