import './MessageTimeline.css';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef } from 'react';
import { appInFrontNow, onInFrontChange } from '../foundation/host/inFront';
import { useCurrentUserId } from '../foundation/session/store';
import { useLocale } from '../foundation/i18n';
import type { ChannelMessage } from '../foundation/records';
import { MessageList, useChannelMessageStore, useReadStateStore, useServerStore } from '../foundation/stores';
import { loadChannelMessages, loadOlderMessages, postReadState } from './actions';
import { MessageRow } from './MessageRow';
import { ReadStatePoster } from './readStatePoster';
import { HIGHLIGHT_MS, PAGE_BACK_THRESHOLD_PX, distanceFromBottom, hasUnreadAccent, isAtBottom, showsHeader, BOTTOM_THRESHOLD_PX } from './timelineRules';
import { VirtualList, type VirtualListHandle } from './VirtualList';

export interface MessageTimelineProps {
  channelId: string;
  serverId: string;
  canManageMessages: boolean;
  canAddReactions: boolean;
  canManageReactions: boolean;
  onPinsChanged?: () => void;
}

function estimateRowHeight(message: ChannelMessage, header: boolean): number {
  let height = header ? 62 : 28;
  height += Math.floor(message.content.length / 110) * 21;
  if (message.replyTo) height += 24;
  if (message.linkPreview) height += 96;
  // Inline images stand up to 280 px tall with their caption; other files take one row.
  if (message.attachments.length) height += message.attachments.some((a) => a.isImage) ? 310 : 60;
  if (message.reactions.length) height += 34;
  return height;
}

export function MessageTimeline({ channelId, serverId, canManageMessages, canAddReactions, canManageReactions, onPinsChanged }: MessageTimelineProps) {
  const { t } = useLocale();
  const stored = useChannelMessageStore((s) => s.messages[channelId] ?? MessageList.empty<ChannelMessage>());
  const list = useMemo(() => stored.toArray(), [stored]);
  const hasMore = useChannelMessageStore((s) => s.hasMore[channelId] ?? false);
  const loading = useChannelMessageStore((s) => s.loading[channelId] ?? false);
  const highlightedId = useChannelMessageStore((s) => s.highlightedMessageId);
  const pendingTarget = useChannelMessageStore((s) => (s.pendingJumpTarget?.channelId === channelId ? s.pendingJumpTarget : null));
  const jumpLoading = useChannelMessageStore((s) => s.jumpLoading);
  const detached = useChannelMessageStore((s) => s.detached[channelId] ?? null);
  const firstUnreadMessageId = useReadStateStore((s) => s.firstUnreadMessageId[channelId] ?? null);
  const firstUnreadAt = useReadStateStore((s) => s.firstUnreadAt[channelId] ?? null);
  const lastReadMessageId = useReadStateStore((s) => s.lastReadMessageId[channelId] ?? null);
  const selfId = useCurrentUserId();
  const joinedAt = useServerStore((s) => s.members[serverId]?.find((m) => m.userId === selfId)?.joinedAt ?? null);

  const listRef = useRef<VirtualListHandle>(null);
  const atBottomRef = useRef(true);
  const listStateRef = useRef({ list, loading, channelId });
  listStateRef.current = { list, loading, channelId };
  const highlightTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const detachedRef = useRef(detached);
  detachedRef.current = detached;
  const highlightRef = useRef(highlightedId);
  highlightRef.current = highlightedId;
  const lastScrollTop = useRef(0);
  // Opened for a jump: no automatic scroll to the end until the jump is shown.
  const openedForJump = useRef(false);

  const poster = useMemo(
    () =>
      new ReadStatePoster(channelId, {
        send: postReadState,
        apply: (snapshot) => useReadStateStore.getState().applySnapshot(snapshot),
        read: () => {
          const current = listStateRef.current.list;
          // Nobody reads a channel while the app is hidden, minimised or behind another window, and a
          // detached jump window is not what the user has read up to.
          return {
            newestId: current.length ? current[current.length - 1].id : null,
            atBottom: atBottomRef.current && appInFrontNow() && !detachedRef.current,
          };
        },
      }),
    // One poster per view; a channel switch resets it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [],
  );

  const measureAtBottom = useCallback(() => {
    const el = listRef.current?.element();
    const { list: current, loading: busy } = listStateRef.current;
    const atBottom = current.length === 0 ? !busy : el ? isAtBottom(el) : true;
    atBottomRef.current = atBottom;
    useReadStateStore.getState().setViewportState(channelId, atBottom);
    return atBottom;
  }, [channelId]);

  // Opening (and switching) the channel.
  const loadedFor = useRef<string | null>(null);
  useEffect(() => {
    useReadStateStore.getState().clearCount(channelId);
    poster.resetFor(channelId, useReadStateStore.getState().lastReadMessageId[channelId] ?? null);
    atBottomRef.current = true;
    return () => {
      if (highlightTimer.current) clearTimeout(highlightTimer.current);
      highlightTimer.current = null;
      poster.resetFor('', null);
      useReadStateStore.getState().setViewportState(null, false);
      // Off screen the list is only a cache (opening loads anew), so live messages count as unread again.
      useChannelMessageStore.getState().setDetached(channelId, null);
      loadedFor.current = null;
    };
  }, [channelId, poster]);

  // Loads: on open, and whenever a jump target for this channel becomes pending.
  const targetKey = pendingTarget ? pendingTarget.messageId : null;
  useEffect(() => {
    const opening = loadedFor.current !== channelId;
    if (!opening && !pendingTarget) return; // the jump's own clearing starts nothing
    loadedFor.current = channelId;
    if (opening) {
      openedForJump.current = !!pendingTarget;
      if (!pendingTarget) requestAnimationFrame(() => listRef.current?.scrollToBottom('auto'));
    }
    void loadChannelMessages(channelId, pendingTarget);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [channelId, targetKey]);

  useEffect(() => {
    poster.setAcknowledged(lastReadMessageId);
  }, [poster, lastReadMessageId]);

  // Back to the live end: the newest page replaces a detached window (never appended after its gap).
  const returnToLiveEnd = useCallback(() => {
    void loadChannelMessages(channelId, null).then(() => requestAnimationFrame(() => listRef.current?.scrollToBottom('auto')));
  }, [channelId]);
  useEffect(() => {
    if (detached === 'newer') returnToLiveEnd();
  }, [detached, returnToLiveEnd]);

  // Empty <-> non-empty: to the end (not for a jump).
  const isEmpty = list.length === 0;
  const wasEmpty = useRef(isEmpty);
  useLayoutEffect(() => {
    if (wasEmpty.current !== isEmpty) {
      wasEmpty.current = isEmpty;
      if (!isEmpty && !openedForJump.current) requestAnimationFrame(() => listRef.current?.scrollToBottom('auto'));
    }
  }, [isEmpty]);

  // New messages: follow the end when the reader is near it and nothing is highlighted.
  const count = list.length;
  useLayoutEffect(() => {
    if (highlightedId) return undefined;
    const frame = requestAnimationFrame(() => {
      const el = listRef.current?.element();
      if (el && distanceFromBottom(el) < BOTTOM_THRESHOLD_PX && distanceFromBottom(el) > 1) listRef.current?.scrollToBottom('smooth');
    });
    return () => cancelAnimationFrame(frame);
  }, [count, highlightedId]);

  // Highlight of a jump: centre it, then fade after 2.6 s.
  useEffect(() => {
    if (!highlightedId) {
      if (jumpLoading && !loading) useChannelMessageStore.getState().setJumpLoading(false);
      return;
    }
    if (!list.some((m) => m.id === highlightedId)) return;
    const frame = requestAnimationFrame(() => {
      listRef.current?.revealKey(highlightedId, 'smooth');
      useChannelMessageStore.getState().setJumpLoading(false);
      openedForJump.current = false;
    });
    if (highlightTimer.current) clearTimeout(highlightTimer.current);
    highlightTimer.current = setTimeout(() => {
      highlightTimer.current = null;
      useChannelMessageStore.getState().setHighlightedMessageId(null);
    }, HIGHLIGHT_MS);
    return () => cancelAnimationFrame(frame);
  }, [list, highlightedId, jumpLoading, loading]);

  // Read state after changes of channel, count or highlight.
  useEffect(() => {
    if (count === 0) {
      if (!loading) measureAtBottom();
      return undefined;
    }
    const frame = requestAnimationFrame(() => {
      if (measureAtBottom()) poster.run();
    });
    return () => cancelAnimationFrame(frame);
  }, [channelId, count, highlightedId, loading, poster, measureAtBottom]);

  // Back in front: what is on screen is read now.
  useEffect(
    () =>
      onInFrontChange((inFront) => {
        if (!inFront || !measureAtBottom() || detachedRef.current) return;
        useReadStateStore.getState().clearCount(channelId);
        poster.run();
      }),
    [channelId, measureAtBottom, poster],
  );

  const handleScroll = useCallback(
    (el: HTMLDivElement) => {
      const downward = el.scrollTop > lastScrollTop.current;
      lastScrollTop.current = el.scrollTop;
      if (el.scrollTop < PAGE_BACK_THRESHOLD_PX) void loadOlderMessages(channelId);
      const atBottom = measureAtBottom();
      // Only the reader's own scroll down to the end of a detached window (not the jump's centring) goes live.
      if (atBottom && downward && detachedRef.current && !highlightRef.current && !listStateRef.current.loading) returnToLiveEnd();
      else if (atBottom) poster.run();
    },
    [channelId, measureAtBottom, poster, returnToLiveEnd],
  );

  const keys = useMemo(() => list.map((m) => m.id), [list]);
  const headers = useMemo(() => list.map((_, i) => showsHeader(list, i)), [list]);
  const markers = { currentUserId: selfId, joinedAt, firstUnreadMessageId, firstUnreadAt };
  const estimate = useCallback((i: number) => estimateRowHeight(list[i], headers[i]), [list, headers]);
  const renderRow = (i: number) => {
    const message = list[i];
    return (
      <MessageRow
        message={message}
        showHeader={headers[i]}
        highlighted={message.id === highlightedId}
        unread={hasUnreadAccent(message, markers)}
        canManageMessages={canManageMessages}
        canAddReactions={canAddReactions}
        canManageReactions={canManageReactions}
        serverId={serverId}
        onPinsChanged={onPinsChanged}
      />
    );
  };

  const top = loading ? (
    <div className="timeline-top">
      <span className="timeline-loading-chip">{t('common.loading')}</span>
    </div>
  ) : hasMore ? (
    <div className="timeline-top">
      <button type="button" className="timeline-load-more" onClick={() => void loadOlderMessages(channelId)}>
        {t('common.loadMore')}
      </button>
    </div>
  ) : null;

  return (
    <div className="message-timeline">
      {isEmpty && !loading ? (
        <div className="timeline-empty">
          <span className="timeline-empty-kicker">{t('chat.empty.kicker')}</span>
          <h3 className="timeline-empty-title">{t('chat.empty.title')}</h3>
          <p className="timeline-empty-body">{t('chat.empty.body')}</p>
        </div>
      ) : (
        <VirtualList
          ref={listRef}
          keys={keys}
          estimateHeight={estimate}
          renderRow={renderRow}
          top={top}
          onScroll={handleScroll}
          className="message-timeline-scroll"
        />
      )}
    </div>
  );
}
