// Helpers that make the add-in emit header-defined members of the maker's classes, so
// that they are part of the add-in's exported interface as they are on the maker's
// platform. Only never-run functions use them.
#pragma once

// Internal to each file that uses them, so that none of the helpers is exported.
namespace lx4::keep {
namespace {

// The address goes through a volatile store, which an optimising build cannot drop.
template <typename Member>
void KeepOne(Member member)
{
    static volatile Member kept;
    kept = member;
    (void)kept;
}

template <typename... Members>
void Keep(Members... members)
{
    (KeepOne(members), ...);
}

#if defined(__GNUC__) && !defined(__clang__)
// Unoptimised, so that the constructors stay calls and are emitted.
#define LX4_NO_INLINE [[gnu::optimize("O0")]]
#else
#define LX4_NO_INLINE
#endif
#define LX4_KEEP_OUT_OF_LINE [[gnu::used]] LX4_NO_INLINE

// Making and destroying an object emits its header-defined constructor, destructors
// and virtual table.
template <typename T, typename... Args>
LX4_NO_INLINE void KeepObject(Args... args)
{
    T object(args...);
    delete new T(args...);
}

}  // namespace
}  // namespace lx4::keep
