# Sourced by the benchmarks from the project root: the release build they
# run, and their large sources, made once into that build.
build=build/bench

# Builds the given targets of the release build.
build_bench() {
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_TESTS=OFF -DZV_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" --target "$@" >/dev/null
}

# Prints the path of NAME under the build's media folder, making it first
# with the ffmpeg options given when it is not there yet.
media() {
  local file="$build/media/$1"; shift
  if [ ! -s "$file" ]; then
    mkdir -p "$(dirname "$file")"
    ffmpeg -hide_banner -loglevel error -nostdin -y "$@" "$file"
  fi
  echo "$file"
}

# 1080p at 25 fps, key frames every 2 s, B-frames: 20 s of pictures, or 30 s
# with AAC sound.
source_1080p_pictures() {
  media src1080_25.mp4 -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=20 \
    -c:v libx264 -preset veryfast -g 50 -pix_fmt yuv420p
}
source_1080p_with_sound() {
  media src1080_30s.mp4 -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=30 \
    -f lavfi -i sine=frequency=440:sample_rate=48000:duration=30 -ac 2 \
    -c:v libx264 -preset veryfast -g 50 -pix_fmt yuv420p -c:a aac -b:a 128k
}
