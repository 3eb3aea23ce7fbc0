// Debugger (lumo/debugger.hpp), its view of a recorded frame: the VI registers, the frame's S2D
// commands, fog, light, lookat and vertex-modify lists, and the tree of framebuffer pairs and their
// projections, whose draw calls are the nodes of their own file. Hovering a header highlights the
// calls under it.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <imgui.h>

#include "Lumo/replacement_database.hpp"
#include "lumo/common/vi.hpp"
#include "lumo/inspector/debugger.hpp"
#include "lumo/workload/workload.hpp"

namespace Lumo {

namespace {

// Both ends are inclusive, so a field of bits 12 to 15 is asked for as (12, 15). With word 0x3216,
// bits(word, 8, 9) shifts to 0x32, masks with 3 and gives 2. The range must be narrower than 32
// bits, because the mask shifts 1u by the width.
uint32_t bits(uint32_t word, uint32_t low, uint32_t high) { return (word >> low) & ((1u << (high - low + 1)) - 1); }

// The cast to signed makes a value such as 0xFFFFFFFF read as -1 instead of 4294967295.
std::string unknownName(uint32_t value) { return "Unknown (" + std::to_string(int32_t(value)) + ")"; }

// The text goes out unformatted, so a percent sign in a name is printed as it is and not taken for
// a format specifier.
void textLine(const std::string& text) { ImGui::TextUnformatted(text.c_str()); }

// A label with its name after it on the same line.
void namedLine(const char* label, const std::string& name) {
    ImGui::TextUnformatted(label);
    ImGui::SameLine();
    textLine(name);
}

// Prints one line per row of the matrix, in storage order, without transposing.
void matrixRows(const char* title, const float4x4& m) {
    ImGui::TextUnformatted(title);
    ImGui::Indent();
    for (const auto& row : m.m) ImGui::Text("%f %f %f %f", row[0], row[1], row[2], row[3]);
    ImGui::Unindent();
}

// The stored count and the vector's size can differ, so the smaller one bounds the loop. Entries
// past the count are left alone, and a count larger than the vector can't read past its end. The
// color is written into the workload's own calls, which is why the callers need a mutable
// workload.
void highlightCalls(Projection& projection) {
    const uint32_t count = std::min<uint32_t>(projection.drawCallCount, uint32_t(projection.drawCalls.size()));
    for (uint32_t k = 0; k < count; k++) projection.drawCalls[k].highlightColor = Debugger::kHighlightColor;
}

// Applies the same bound one level up, then hands each projection to the overload above.
void highlightCalls(FramebufferPair& pair) {
    const uint32_t count = std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size()));
    for (uint32_t j = 0; j < count; j++) highlightCalls(pair.projections[j]);
}

// The calls an S2D command drew, those the workload still holds.
void highlightCalls(Workload& workload, const S2DCommand& command) {
    // A command refers to its calls by index, not by pointer, so each index is checked against
    // both the count and the vector before it is used. A command whose pair or projection is gone
    // highlights nothing.
    if (command.pairIndex >= workload.fbPairCount || command.pairIndex >= workload.fbPairs.size()) return;
    FramebufferPair& pair = workload.fbPairs[command.pairIndex];
    if (command.projectionIndex >= pair.projectionCount || command.projectionIndex >= pair.projections.size()) return;
    Projection& projection = pair.projections[command.projectionIndex];
    // The sum is made in 64 bits so that a large first index plus its count can't wrap to a small
    // number. With first index 3, count 4 and 5 calls held, the end is 5 and calls 3 and 4 are
    // colored.
    const uint64_t end = std::min<uint64_t>(uint64_t(command.firstDrawIndex) + command.drawCount,
                                            std::min<uint64_t>(projection.drawCallCount, projection.drawCalls.size()));
    // A first index at or past the end makes the loop run zero times, so it needs no check of its
    // own.
    for (uint64_t k = command.firstDrawIndex; k < end; k++)
        projection.drawCalls[k].highlightColor = Debugger::kHighlightColor;
}

// Serves both the burst and the vertical burst register, which are split into the same four
// fields.
void burstFields(uint32_t burst) {
    ImGui::Indent();
    ImGui::Text("H Sync Width: %u", bits(burst, 0, 7));
    ImGui::Text("Color Width: %u", bits(burst, 8, 15));
    ImGui::Text("V Sync Width: %u", bits(burst, 16, 19));
    ImGui::Text("Color Start: %u", bits(burst, 20, 29));
    ImGui::Unindent();
}

// Reads the registers only. Packed ones are split with bits(), while origin, width, interrupt
// line, current line and V sync are shown whole.
void drawVI(const VI& vi) {
    if (!ImGui::CollapsingHeader("VI")) return;
    ImGui::Indent();
    // This table and the next have four entries because they are indexed by two-bit fields, so no
    // value of the status register can reach past them. A status of 0x3216 has type 2, shown as
    // 16_BIT, and anti-aliasing mode 2, shown as RESAMP_ONLY.
    static constexpr const char* kTypes[] = {"BLANK", "RESERVED", "16_BIT", "TYPE_32_BIT"};
    static constexpr const char* kAntiAliasing[] = {"RESAMP_ALWAYS_FETCH", "RESAMP_FETCH_IF_NEEDED", "RESAMP_ONLY",
                                                    "Unknown"};
    const uint32_t status = vi.status;
    ImGui::TextUnformatted("Status:");
    ImGui::Indent();
    namedLine("Type:", kTypes[bits(status, 0, 1)]);
    ImGui::Text("Gamma Dither Enable: %u", bits(status, 2, 2));
    ImGui::Text("Gamma Correction Enable: %u", bits(status, 3, 3));
    ImGui::Text("Divot Enable: %u", bits(status, 4, 4));
    ImGui::Text("V Bus Clock Enable: %u", bits(status, 5, 5));
    ImGui::Text("Serrate: %u", bits(status, 6, 6));
    ImGui::Text("Test Mode: %u", bits(status, 7, 7));
    namedLine("Anti-Aliasing Mode:", kAntiAliasing[bits(status, 8, 9)]);
    ImGui::Text("Reserved: %u", bits(status, 10, 10));
    ImGui::Text("Diagnostics: %u", bits(status, 11, 11));
    ImGui::Text("Pixel Advance: %u", bits(status, 12, 15));
    ImGui::Text("Dither Filter: %u", bits(status, 16, 16));
    ImGui::Unindent();

    ImGui::Text("Origin: %u / 0x%X", vi.origin, vi.origin);
    ImGui::Text("Width: %u", vi.width);
    ImGui::Text("Intr: %u", vi.v_intr);
    ImGui::Text("V Current Line: %u", vi.v_current);
    ImGui::TextUnformatted("Burst:");
    burstFields(vi.burst);
    ImGui::Text("V Sync: %u", vi.v_sync);
    ImGui::TextUnformatted("H Sync:");
    ImGui::Indent();
    ImGui::Text("H Sync: %u", bits(vi.h_sync, 0, 11));
    ImGui::Text("Leap: %u", bits(vi.h_sync, 16, 20));
    ImGui::Unindent();
    ImGui::TextUnformatted("Leap:");
    ImGui::Indent();
    // A comes from the upper half of the word and B from the lower half.
    ImGui::Text("Leap A: %u", bits(vi.leap, 16, 27));
    ImGui::Text("Leap B: %u", bits(vi.leap, 0, 11));
    ImGui::Unindent();
    ImGui::TextUnformatted("H Region:");
    ImGui::Indent();
    // The start is in the upper half of the word and the end in the lower half. An h_start of
    // 0x006C02EC gives start 108 and end 748. The vertical region below is packed in the same way.
    ImGui::Text("H Start: %u", bits(vi.h_start, 16, 25));
    ImGui::Text("H End: %u", bits(vi.h_start, 0, 9));
    ImGui::Unindent();
    ImGui::TextUnformatted("V Region:");
    ImGui::Indent();
    ImGui::Text("V Start: %u", bits(vi.v_start, 16, 25));
    ImGui::Text("V End: %u", bits(vi.v_start, 0, 9));
    ImGui::Unindent();
    ImGui::TextUnformatted("V Burst:");
    burstFields(vi.v_burst);
    // A scale field of 0 shows an infinite scale, which is what the registers say.
    ImGui::TextUnformatted("X Transform:");
    ImGui::Indent();
    // The low twelve bits are a step with ten fraction bits, and the line shows its inverse, the
    // enlargement. A field of 0x200 is a step of 0.5, so 1024 / 512 shows a scale of 2.0.
    ImGui::Text("X Scale: %f", double(1024.0f / float(bits(vi.x_scale, 0, 11))));
    // The offset has ten fraction bits as well but is not inverted: 0x200 in the upper half shows
    // 0.5.
    ImGui::Text("X Offset: %f", double(float(bits(vi.x_scale, 16, 27)) / 1024.0f));
    ImGui::Unindent();
    ImGui::TextUnformatted("Y Transform:");
    ImGui::Indent();
    ImGui::Text("Y Scale: %f", double(1024.0f / float(bits(vi.y_scale, 0, 11))));
    ImGui::Text("Y Offset: %f", double(float(bits(vi.y_scale, 16, 27)) / 1024.0f));
    ImGui::Unindent();
    ImGui::Unindent();
}

// The workload is mutable only because hovering writes highlight colors into its draw calls.
void drawS2DCommands(Workload& workload, TextureReplacementPanel& replacementPanel) {
    if (workload.s2dCommands.empty()) return;
    const bool open = ImGui::CollapsingHeader("S2D Commands");
    // The hover test must come right after the header, since ImGui answers it for the last item
    // submitted. It also stands before the return for a closed header, so a collapsed section
    // still highlights the calls of all its commands.
    if (ImGui::IsItemHovered())
        for (const S2DCommand& command : workload.s2dCommands) highlightCalls(workload, command);
    if (!open) return;
    ImGui::Indent();
    for (size_t i = 0; i < workload.s2dCommands.size(); i++) {
        const S2DCommand& command = workload.s2dCommands[i];
        // The index scopes the IDs of the widgets the panel draws, so equal labels under two open
        // commands don't clash.
        ImGui::PushID(int(i));
        const bool commandOpen = ImGui::CollapsingHeader(("Command #" + std::to_string(i)).c_str());
        if (ImGui::IsItemHovered()) highlightCalls(workload, command);
        if (commandOpen) replacementPanel.draw(command.command, ReplacementShift::Auto);
        ImGui::PopID();
    }
    ImGui::Unindent();
}

// Each list gets a header only when it has entries: the emptiness test comes first and
// short-circuits the call that would submit the header.
void drawFrameLists(const DrawData& data) {
    if (!data.rspFogs.empty() && ImGui::CollapsingHeader("Fog")) {
        ImGui::Indent();
        for (size_t i = 0; i < data.rspFogs.size(); i++)
            ImGui::Text("Fog #%zu: Mul %f Offset %f", i, double(data.rspFogs[i].mul), double(data.rspFogs[i].offset));
        ImGui::Unindent();
    }
    if (!data.rspLights.empty() && ImGui::CollapsingHeader("Lights")) {
        ImGui::Indent();
        for (size_t i = 0; i < data.rspLights.size(); i++) {
            const RSPLight& l = data.rspLights[i];
            ImGui::Text("Light #%zu: DirPos %f %f %f COL %f %f %f COLC %f %f %f KC %u KL %u KQ %u", i,
                        double(l.posDir[0]), double(l.posDir[1]), double(l.posDir[2]), double(l.col[0]),
                        double(l.col[1]), double(l.col[2]), double(l.colc[0]), double(l.colc[1]), double(l.colc[2]),
                        l.kc, l.kl, l.kq);
        }
        ImGui::Unindent();
    }
    if (!data.rspLookAts.empty() && ImGui::CollapsingHeader("LookAt")) {
        ImGui::Indent();
        for (size_t i = 0; i < data.rspLookAts.size(); i++) {
            const RSPLookAt& l = data.rspLookAts[i];
            ImGui::Text("LookAt #%zu: X %f %f %f Y %f %f %f", i, double(l.x[0]), double(l.x[1]), double(l.x[2]),
                        double(l.y[0]), double(l.y[1]), double(l.y[2]));
        }
        ImGui::Unindent();
    }
    // Two words per edit: the vertex index with the Z bit, and the raw value.
    const size_t modifyCount = data.modifyPosUints.size() / 2;
    if (modifyCount != 0 && ImGui::CollapsingHeader("Modify")) {
        ImGui::Indent();
        for (size_t i = 0; i < modifyCount; i++) {
            // Bit 0 says whether Z or XY is changed and the remaining bits are the vertex index. A
            // packed word of 13 is shown as Modify Z for vertex 6.
            const uint32_t packed = data.modifyPosUints[2 * i];
            ImGui::TextUnformatted((packed & 1) != 0 ? "Modify Z" : "Modify XY");
            ImGui::SameLine();
            ImGui::Text("#%u: %u (Raw value)", packed >> 1, data.modifyPosUints[2 * i + 1]);
        }
        ImGui::Unindent();
    }
}

void drawOperation(const FramebufferOperation& operation) {
    // The type decides which of the operation's members is read, and the others are not touched. A
    // type without a case here prints Unknown.
    switch (operation.type) {
        case FramebufferOperationType::WriteChanges: {
            const auto& op = operation.writeChanges;
            ImGui::TextUnformatted("WriteChanges");
            ImGui::Text("Address: 0x%08X", op.address);
            ImGui::Text("Tile ID: %" PRIu64, op.changeId);
            break;
        }
        case FramebufferOperationType::CreateTileCopy: {
            const auto& op = operation.createTileCopy;
            ImGui::TextUnformatted("CreateTileCopy");
            ImGui::Text("Address (Operation): 0x%08X", op.address);
            ImGui::Text("Tile ID: %" PRIu64, op.tileId);
            ImGui::Text("Address (Tile): 0x%08X", op.tile.address);
            ImGui::Text("Left: %u", op.tile.left);
            ImGui::Text("Top: %u", op.tile.top);
            ImGui::Text("Right: %u", op.tile.right);
            ImGui::Text("Bottom: %u", op.tile.bottom);
            namedLine("Pixel Size:", pixelSizeName(op.tile.siz));
            namedLine("Pixel Format:", colorFormatName(op.tile.fmt));
            break;
        }
        case FramebufferOperationType::ReinterpretTile: {
            const auto& op = operation.reinterpretTile;
            ImGui::TextUnformatted("ReinterpretTile");
            ImGui::Text("Source Tile ID: %" PRIu64, op.srcTileId);
            namedLine("Source Pixel Size:", pixelSizeName(op.srcSiz));
            namedLine("Source Pixel Format:", colorFormatName(op.srcFmt));
            ImGui::Text("Destination Tile ID: %" PRIu64, op.dstTileId);
            namedLine("Destination Pixel Size:", pixelSizeName(op.dstSiz));
            namedLine("Destination Pixel Format:", colorFormatName(op.dstFmt));
            ImGui::Text("UL Scale S: %d", int(op.ulScaleS));
            ImGui::Text("UL Scale T: %d", int(op.ulScaleT));
            ImGui::Text("Texel Shift: %u %u", uint32_t(op.texelShift[0]), uint32_t(op.texelShift[1]));
            ImGui::Text("Texel Mask: 0x%X 0x%X", op.texelMask[0], op.texelMask[1]);
            ImGui::Text("TLUT Hash: 0x%016" PRIx64, op.tlutHash);
            break;
        }
        default:
            ImGui::TextUnformatted("Unknown");
            break;
    }
}

void drawOperations(const FramebufferPair& pair) {
    // Pass 0 shows the operations at the start of the pair and pass 1 those at its end. An empty
    // list is skipped before PushID, so the push and the pop stay balanced.
    for (int l = 0; l < 2; l++) {
        const std::vector<FramebufferOperation>& operations = l == 0 ? pair.startOperations : pair.endOperations;
        if (operations.empty()) continue;
        ImGui::PushID(l);
        if (ImGui::TreeNode(l == 0 ? "Framebuffer Operations(Start)" : "Framebuffer Operations(End)")) {
            for (size_t m = 0; m < operations.size(); m++) {
                // A closed node returns false and pushes nothing, so the loop must continue
                // without reaching TreePop, which would otherwise unbalance ImGui's stack.
                if (!ImGui::TreeNode(("Operation #" + std::to_string(m)).c_str())) continue;
                // The description begins on the node's own line.
                ImGui::SameLine();
                // The group keeps the left edge where SameLine put the cursor. Without it only the
                // first line would sit beside the node's label and the rest would fall back to the
                // indent.
                ImGui::BeginGroup();
                drawOperation(operations[m]);
                ImGui::EndGroup();
                ImGui::TreePop();
            }
            ImGui::TreePop();
        }
        ImGui::PopID();
    }
}

}  // namespace

// Values without a case, such as 1 or anything above 4, are shown with their number, so an
// unexpected format remains visible in the inspector.
std::string colorFormatName(uint32_t fmt) {
    switch (fmt) {
        case 0:
            return "G_IM_FMT_RGBA";
        case 2:
            return "G_IM_FMT_CI";
        case 3:
            return "G_IM_FMT_IA";
        case 4:
            return "G_IM_FMT_I";
        default:
            return unknownName(fmt);
    }
}

// The range test guards the table lookup; a size of 4 or more is shown by number.
std::string pixelSizeName(uint32_t siz) {
    static constexpr const char* kNames[] = {"G_IM_SIZ_4b", "G_IM_SIZ_8b", "G_IM_SIZ_16b", "G_IM_SIZ_32b"};
    return siz < 4 ? kNames[siz] : unknownName(siz);
}

// The mode works as two flags, bit 0 for mirror and bit 1 for clamp, so 0 is plain wrap and 3 is
// both.
std::string textureAddressingName(uint32_t mode) {
    static constexpr const char* kNames[] = {"G_TX_WRAP", "G_TX_MIRROR", "G_TX_CLAMP", "G_TX_MIRROR | G_TX_CLAMP"};
    return mode < 4 ? kNames[mode] : unknownName(mode);
}

std::string transformGroupText(const TransformGroup& group) {
    // With one-digit values the line takes 97 characters. Longer values could outgrow the buffer,
    // in which case snprintf cuts the text and still terminates it. A new field needs the size
    // checked again.
    char text[160];
    std::snprintf(text, sizeof(text),
                  "0x%08X (POS %u ROT %u SCA %u SKEW %u PERSP %u VERT %u TC %u TILE %u LOOKAT %u ORDER %u ASPECT %u "
                  "EDIT %u)",
                  group.id, group.position, group.rotation, group.scale, group.skew, group.perspective, group.vertices,
                  group.texcoords, group.tile, group.lookAt, group.order, group.aspect, group.edit);
    return text;
}

// Draws the parts that belong to the whole frame, not to a single framebuffer pair.
void Debugger::drawFrameSections(const VI& vi, Workload& workload, TextureReplacementPanel& replacementPanel) {
    drawVI(vi);
    drawWarnings(workload);
    drawS2DCommands(workload, replacementPanel);
    drawFrameLists(workload.drawData);
}

// pairIndex must be below the size of fbPairs, as it is used here unchecked. newModKey and
// createMod are not touched at this level; they are handed through the projections to the draw
// call nodes.
void Debugger::drawFramebufferPairNode(Workload& workload, uint32_t pairIndex, FramebufferManager& framebuffers,
                                       TextureReplacementPanel& replacementPanel, DrawCallKey& newModKey,
                                       bool& createMod) {
    FramebufferPair& pair = workload.fbPairs[pairIndex];
    ImGui::PushID(int(pairIndex));
    // While openSelection is set, the pair holding the selection is forced open and every other
    // pair drawn is forced closed. The call affects only the next item, so it must stay directly
    // before the header.
    if (openSelection) ImGui::SetNextItemOpen(selectsPair(pairIndex), ImGuiCond_Always);
    const bool open = ImGui::CollapsingHeader(framebufferPairLabel(pairIndex).c_str());
    // Kept in a variable because later widgets replace the last item. The value serves the closed
    // case below and is passed to every projection when the header is open.
    const bool hovered = ImGui::IsItemHovered();
    // A closed pair draws no child nodes that could pass the hover on, so its calls are
    // highlighted directly. The ID has to be popped on this path too.
    if (!open) {
        if (hovered) highlightCalls(pair);
        ImGui::PopID();
        return;
    }

    ImGui::Indent();
    ImGui::Text("Display List Address: 0x%08X", pair.displayListAddress);
    ImGui::Text("Display List Counter: %" PRIu64, pair.displayListCounter);
    namedLine("Flush Reason:", flushReasonText(pair.flushReason));
    ImGui::NewLine();
    ImGui::TextUnformatted("Color:");
    ImGui::Indent();
    ImGui::Text("Address: %u / 0x%X", pair.colorAddress, pair.colorAddress);
    namedLine("Color format:", colorFormatName(pair.colorFmt));
    namedLine("Pixel size:", pixelSizeName(pair.colorSiz));
    ImGui::Text("Width: %u", uint32_t(pair.colorWidth));
    ImGui::Unindent();
    ImGui::TextUnformatted("Depth:");
    ImGui::Indent();
    ImGui::Text("Address: %u / 0x%X", pair.depthAddress, pair.depthAddress);
    ImGui::Text("Read: %d", int(pair.depthRead));
    ImGui::Text("Write: %d", int(pair.depthWrite));
    ImGui::Unindent();
    const FixedPointRect& color = pair.drawColorArea;
    const FixedPointRect& depth = pair.drawDepthArea;
    // The edges are printed as the stored fixed-point integers, without conversion to whole
    // pixels.
    ImGui::Text("Draw Color Area: %d %d %d %d", color.ulx, color.uly, color.lrx, color.lry);
    ImGui::Text("Draw Depth Area: %d %d %d %d", depth.ulx, depth.uly, depth.lrx, depth.lry);
    ImGui::Unindent();
    ImGui::NewLine();
    drawOperations(pair);

    ImGui::Indent();
    // Only projections that are both counted and stored become nodes, which keeps the unchecked
    // index in drawProjectionNode valid.
    const uint32_t projectionCount = std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size()));
    for (uint32_t j = 0; j < projectionCount; j++)
        drawProjectionNode(workload, pairIndex, j, hovered, framebuffers, replacementPanel, newModKey, createMod);
    ImGui::Unindent();
    ImGui::PopID();
}

// Both indices must be in range, which the loop in drawFramebufferPairNode ensures for the
// projection.
void Debugger::drawProjectionNode(Workload& workload, uint32_t pairIndex, uint32_t projectionIndex, bool pairHovered,
                                  FramebufferManager& framebuffers, TextureReplacementPanel& replacementPanel,
                                  DrawCallKey& newModKey, bool& createMod) {
    Projection& projection = workload.fbPairs[pairIndex].projections[projectionIndex];
    ImGui::PushID(int(projectionIndex));
    // Follows the selection in the same way as the pair header, so a selected call has both of its
    // parents open.
    if (openSelection) ImGui::SetNextItemOpen(selectsProjection(pairIndex, projectionIndex), ImGuiCond_Always);
    const bool open = ImGui::CollapsingHeader(projectionLabel(workload, pairIndex, projectionIndex).c_str());
    // Hovering the pair counts as hovering each of its projections, and the combined flag is what
    // the draw call nodes receive.
    const bool hovered = pairHovered || ImGui::IsItemHovered();
    if (!open) {
        if (hovered) highlightCalls(projection);
        ImGui::PopID();
        return;
    }

    ImGui::Indent();
    const FixedPointRect& scissor = projection.scissorArea;
    ImGui::Text("Scissor: %d %d %d %d", scissor.ulx, scissor.uly, scissor.lrx, scissor.lry);
    ImGui::NewLine();
    const DrawData& data = workload.drawData;
    // One index addresses several parallel lists: viewports, clip ratios, matrix groups and the
    // three matrices. Their lengths are checked separately, as one may be shorter than another.
    const uint32_t t = projection.transformsIndex;
    // The viewport and its clip ratios are both needed for the rectangle, so if either is missing
    // the whole block is left out, matrices included.
    if (projection.usesViewport() && t < data.rspViewports.size() && t < data.viewportClipRatios.size()) {
        const RSPViewport& viewport = data.rspViewports[t];
        const std::array<int16_t, 4>& ratios = data.viewportClipRatios[t];
        // Gives one edge in quarter pixels, the unit of FixedPointRect here: the center minus
        // ratio times half-size, times 4, rounded. With translate 160 and scale 160, a ratio of 1
        // gives 0 and a ratio of -1 gives 1280, which is 320 pixels.
        const auto quarter = [&](int axis, int ratio) {
            return int32_t(
                std::lround((viewport.translate[axis] - float(ratios[ratio]) * viewport.scale[axis]) * 4.0f));
        };
        // Ratios 0 and 2 belong to the x axis, 1 and 3 to the y axis.
        const int32_t x0 = quarter(0, 0), y0 = quarter(1, 1), x1 = quarter(0, 2), y1 = quarter(1, 3);
        // A negative scale or swapped ratio signs reverse the edges, so they are sorted. With
        // translate 120, scale -120 and ratios 1 and -1, y0 is 960 and y1 is 0, and the rectangle
        // still runs from 0 to 960.
        const FixedPointRect rect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
        ImGui::NewLine();
        ImGui::Text("Viewport Scale: %f %f %f", double(viewport.scale[0]), double(viewport.scale[1]),
                    double(viewport.scale[2]));
        ImGui::Text("Viewport Translate: %f %f %f", double(viewport.translate[0]), double(viewport.translate[1]),
                    double(viewport.translate[2]));
        ImGui::Text("Viewport Clip Ratios: %d %d %d %d", ratios[0], ratios[1], ratios[2], ratios[3]);
        ImGui::Text("Viewport Rect: %d %d %d %d", rect.ulx, rect.uly, rect.lrx, rect.lry);
        ImGui::NewLine();
        ImGui::TextUnformatted("Matrix group:");
        ImGui::Indent();
        // The group is found in two steps, and both the position in the index list and the index
        // read from it are checked. If either fails, the heading stands with no line under it.
        if (t < data.viewProjTransformGroupIndices.size() &&
            data.viewProjTransformGroupIndices[t] < data.transformGroups.size())
            textLine(transformGroupText(data.transformGroups[data.viewProjTransformGroupIndices[t]]));
        ImGui::Unindent();
        // A default-constructed matrix stands in where a matrix list is shorter than the index, so
        // the three titles and their rows keep their places.
        static const float4x4 kNone;
        matrixRows("View (estimate):", t < data.viewTransforms.size() ? data.viewTransforms[t] : kNone);
        ImGui::NewLine();
        matrixRows("Projection (estimate):", t < data.projTransforms.size() ? data.projTransforms[t] : kNone);
        ImGui::NewLine();
        matrixRows("Merged projection (RSP):", t < data.viewProjTransforms.size() ? data.viewProjTransforms[t] : kNone);
        ImGui::NewLine();
        ImGui::NewLine();
    }
    // Uses the same bound as highlightCalls, so an open projection lists exactly the calls that
    // hovering its closed header would color.
    const uint32_t callCount = std::min<uint32_t>(projection.drawCallCount, uint32_t(projection.drawCalls.size()));
    for (uint32_t k = 0; k < callCount; k++)
        drawDrawCallNode(workload, pairIndex, projectionIndex, k, hovered, framebuffers, replacementPanel, newModKey,
                         createMod);
    ImGui::Unindent();
    ImGui::PopID();
}

}  // namespace Lumo
