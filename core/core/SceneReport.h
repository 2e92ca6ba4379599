#pragma once
// The scene report: an XML file that describes one finished frame, written at the end of every
// frame when system.sceneReportFile names a file. Hosts read it for benchmarks and support.
//
//   <velmix_report>
//     <info>     the machine and build: timestamp, build_name, build_timestamp, devel_enviro,
//                cpu_type, system_threads, filename, frame, camera, outputFile, renderstamp (the
//                frame buffer's stamp expanded with the finished frame's figures),
//                phys_memory_size, processors, logical_cores, physical_cores, os_info,
//                legacy_build, build_type
//     <times>    <time name="parsing|displacement|geometry|light|secondary|primary|render|
//                cleanup|total">milliseconds</time>
//     <stats>    <stat name="...">value</stat>: unique_primitives, primitives, materials,
//                instances, geometry_groups, samples, passes, rays, portals, light_shaders,
//                lights, light_groups, hd_records, hd_interpolations, hd_rejected,
//                samples_per_pixel, rays_per_sample, rays_per_second, samples_per_second,
//                embree_elements
//     <scene>    <geometry> one geometry_group per group (fewest instances, then fewest
//                primitives, first) with num_instances, num_primitives, bbox, id, and an
//                instance per instance (its transform at mid-shutter; num_materials, animated);
//                at most 10000 instances a group. <sun active="0|1"/>
//     <settings> <property name="key">value</property> for every reported setting
//     <host>     the host's own XML, when it gave some
//   </velmix_report>
//
// The file is UTF-8 with an XML declaration, written beside its name and renamed when complete.
// A report that cannot be written is a warning naming the file and the reason: the frame it
// describes stays a good frame.

#include "base/common/String.h"
#include "base/io/FilePath.h"
#include "base/xml/XmlWriterNode.h"

namespace Velmix {

class RenderSession;
class Stats;

namespace SceneReport {

/// The report of the session's frame as an element tree.
XmlWriterNode build(const Stats& stats, const RenderSession& session);

/// Builds the report and writes it to path; a failure is logged to the session's logger as a
/// warning and never thrown.
void write(const Stats& stats, const RenderSession& session, const FilePath& path);

} // namespace SceneReport
} // namespace Velmix
