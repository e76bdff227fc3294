# Shared by the scripts that build Tessarine; sourced from the repository's
# root folder, never run on its own.

# Installs every package unless TESSARINE_SKIP_INSTALL=1, then configures the
# build folder $1 with Ninja and the CMake options that follow it.
prepare_build() {
    local build_dir="$1"
    shift
    if [ "${TESSARINE_SKIP_INSTALL:-0}" != "1" ]; then
        bash scripts/install-deps.sh
    fi
    cmake -S . -B "$build_dir" -G Ninja "$@"
}
