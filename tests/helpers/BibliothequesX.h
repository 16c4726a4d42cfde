#pragma once

#include "helpers/Sanitizers.h"

#include <dlfcn.h>
#include <initializer_list>

namespace essai
{

// The framework loads the X libraries at run time and unloads them when it shuts down, after
// which the leak checker no longer sees what they still hold for the display (their cursor and
// extension caches) and reports it as lost. Kept loaded, as in a host, that memory stays
// reachable.
inline void garderBibliothequesX()
{
#if ESSAI_SANITIZER
    for (const char* nom : { "libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXinerama.so.1", "libXrender.so.1",
                             "libXrandr.so.2" })
        dlopen (nom, RTLD_NOW | RTLD_NODELETE);
#endif
}

} // namespace essai
