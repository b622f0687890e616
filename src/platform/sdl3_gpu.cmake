# The SDL GPU video layer: device life cycle, command buffers and frame ring,
# VRAM textures and transfers, hooks and event watches. The shaders are GLSL
# compiled to SPIR-V at build time and embedded as arrays.
set(KV_SHADER_OUT ${CMAKE_BINARY_DIR}/generated/shaders)
file(MAKE_DIRECTORY ${KV_SHADER_OUT})
find_program(KV_GLSLANG glslangValidator REQUIRED)
set(KV_SHADER_HEADERS)
foreach(shader primitive.vert primitive.frag clear.vert clear.frag)
  string(REPLACE "." "_" var ${shader})
  set(out ${KV_SHADER_OUT}/${var}.h)
  add_custom_command(OUTPUT ${out}
    COMMAND ${KV_GLSLANG} -V --vn ${var} -o ${out} ${CMAKE_CURRENT_LIST_DIR}/shaders/${shader}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/shaders/${shader}
    COMMENT "SPIR-V shader ${shader}" VERBATIM)
  list(APPEND KV_SHADER_HEADERS ${out})
endforeach()
kv_module(sdl3_gpu
  SOURCES sdl3_gpu_device.cpp sdl3_gpu_ring.cpp sdl3_gpu_vram.cpp sdl3_gpu_hd.cpp sdl3_gpu_config.cpp
          sdl3_gpu_display.cpp sdl3_common.cpp
  DEPS base sdl3_software video_dither sdl3_widescreen sdl3_atlas sdl3_gpu_draw frame_interp_impl
       sdl3_audio pgxp kernel gpu_stream)
target_sources(kvm_sdl3_gpu PRIVATE ${KV_SHADER_HEADERS})
target_include_directories(kvm_sdl3_gpu PRIVATE ${CMAKE_BINARY_DIR}/generated)
