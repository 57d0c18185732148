# Sourced by ./run and ./test: compile through ccache when it is there, so that a fresh
# clone on the same machine reuses what any checkout built before. Paths under the
# checkout are hashed relative to it and the build folder's own path is not hashed, so
# two clones of one commit share every object.
# Sets CCACHE_CMAKE_ARGS for the cmake configure lines.
CCACHE_CMAKE_ARGS=()
if command -v ccache >/dev/null 2>&1 && [ -z "${LINGDU_NO_CCACHE:-}" ]; then
  export CCACHE_BASEDIR=$PWD
  export CCACHE_NOHASHDIR=1
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
  CCACHE_CMAKE_ARGS=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
