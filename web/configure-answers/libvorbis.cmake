# libvorbis 1.3.7-1 emscripten 3.1.6
# What libvorbis's configure checks found under Emscripten (scripts/web-libs --record).
set(HAVE_LIBM "1" CACHE INTERNAL "")
