#pragma once
// Whether this build runs under the address sanitizer: gcc tells by __SANITIZE_ADDRESS__, clang
// only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define QUOR_UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUOR_UNDER_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef QUOR_UNDER_ADDRESS_SANITIZER
#define QUOR_UNDER_ADDRESS_SANITIZER 0
#endif
