#pragma once

// Marks a function that runs seldom, a slow path split off a fast one: the
// compiler then keeps it out of line, so that the fast path saves no
// registers for the calls the slow one makes. Only a hint: where the
// compiler has no way to take it, nothing.
#if defined(__GNUC__) || defined(__clang__)
#define SORVADEL_COLD [[gnu::noinline, gnu::cold]]
#else
#define SORVADEL_COLD
#endif
