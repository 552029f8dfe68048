# Shared settings of the project's scripts; sourced, not run.
QVK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export QVK_ROOT
# A clean clone in another folder still hits the compiler cache.
export CCACHE_BASEDIR="$QVK_ROOT"
export CCACHE_NOHASHDIR=1
QVK_JOBS=${QVK_JOBS:-$(nproc 2>/dev/null || echo 4)}
export QVK_JOBS

qvk_configure_and_build() {
    local preset=$1
    cmake --preset "$preset" -S "$QVK_ROOT" >/dev/null
    cmake --build --preset "$preset" -j "$QVK_JOBS"
}
