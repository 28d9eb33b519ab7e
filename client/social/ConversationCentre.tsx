import './ConversationCentre.css';
// The centre of the friends workspace: the selected conversation (or draft contact) with its
// header, call controls, summary, timeline and composer.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type MouseEvent } from 'react';
import { sendConversationTyping } from '../foundation/hub';
import { formatDateTime, formatTime, useLocale } from '../foundation/i18n';
import type { ConversationMessage, ConversationSummary, VoiceParticipant } from '../foundation/records';
import { useCurrentUserId } from '../foundation/session/store';
import { MessageList, emptyList, joinDraft, useComposerHandoff } from '../foundation/stores';
import { useConversationStore } from '../foundation/stores/conversationStore';
import { useProfileStore } from '../foundation/stores/peopleViews';
import { useVoiceStore } from '../foundation/stores/voiceStore';
import { Avatar } from '../foundation/shell/ui/Avatar';
import { Dialog } from '../foundation/shell/ui/Dialog';
import { useWorkspaceStore, type DirectContact } from '../foundation/shell/workspaceStore';
import { createTypingThrottle } from '../foundation/hub/typingThrottle';
import { shellSlot, type DraftLinkPreviewState } from '../foundation/shell/features';
import {
  addPeople,
  callsAvailable,
  joinCall,
  joinConversationRoom,
  leaveCall,
  leaveGroup,
  loadOlderConversationMessages,
  openConversation,
  removeGroupMember,
  renameGroup,
  ringConversation,
  sendConversationMessage,
} from './actions';
import { useAvailableFriends } from './hooks';
import { InviteCard } from './InviteCard';
import { MemberPicker } from './MemberPicker';
import { conversationTitle, inviteCodeOf, replyExcerpt } from './people';

const OLDER_THRESHOLD_PX = 100;
const TIME: Intl.DateTimeFormatOptions = { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' };
const ACTIVITY: Intl.DateTimeFormatOptions = { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' };

/** The conversation the centre shows: the selected summary, the selected id, else the draft's. */
function useEffectiveConversation(): { id: string | null; summary: ConversationSummary | null; draft: DirectContact | null } {
  const selectedId = useWorkspaceStore((s) => s.selectedConversationId);
  const draft = useWorkspaceStore((s) => s.selectedDirectContact);
  const id = selectedId ?? draft?.directConversationId ?? null;
  const summary = useConversationStore((s) => (id ? (s.summaries[id] ?? null) : null));
  return { id, summary, draft };
}

export function ConversationCentre() {
  const { t } = useLocale();
  const { id, summary, draft } = useEffectiveConversation();

  useEffect(() => {
    if (!id) return undefined;
    let shown = true;
    const leave = joinConversationRoom(id);
    void openConversation(id, () => shown);
    return () => {
      shown = false;
      leave();
    };
  }, [id]);

  if (!id && !draft) {
    return (
      <section className="conversation-centre is-empty">
        <header className="centre-header">
          <span className="kicker">{t('social.conversationCenter.kicker')}</span>
          <h2 className="panel-title">{t('social.conversationCenter.title')}</h2>
          <p className="panel-subtitle">{t('social.conversationCenter.subtitle')}</p>
        </header>
        <div className="centre-placeholder-card">
          <span className="kicker">{t('social.conversationCenter.emptyKicker')}</span>
          <h2>{t('social.conversationCenter.emptyTitle')}</h2>
          <p>{t('social.conversationCenter.emptyBody')}</p>
        </div>
      </section>
    );
  }
  return <ConversationView key={id ?? `draft:${draft?.userId}`} id={id} summary={summary} draft={id ? null : draft} />;
}

function ConversationView({ id, summary, draft }: { id: string | null; summary: ConversationSummary | null; draft: DirectContact | null }) {
  const { t, locale } = useLocale();
  const selfId = useCurrentUserId();
  const friends = useAvailableFriends();
  const callParticipants = useVoiceStore((s) => (id ? s.conversationParticipants[id] : undefined) ?? emptyList<VoiceParticipant>());
  const inThisCall = useVoiceStore((s) => s.activeScope === 'conversation' && s.activeConversationId === id && !!id);
  const connecting = useVoiceStore((s) => s.connecting);
  const [picker, setPicker] = useState(false);
  const [renaming, setRenaming] = useState(false);

  const isGroup = summary?.type === 'group';
  const other = summary && !isGroup ? (summary.members.find((m) => m.userId !== selfId) ?? summary.members[0]) : null;
  const isOwner = !!summary?.members.some((m) => m.userId === selfId && m.isOwner);
  const title = summary
    ? conversationTitle(summary, selfId, t(isGroup ? 'social.conversationCenter.groupConversation' : 'social.conversationCenter.directConversation'))
    : (draft?.displayName ?? t('social.conversationCenter.newConversation'));
  const eligible = useMemo(() => friends.filter((f) => !summary?.members.some((m) => m.userId === f.userId)), [friends, summary]);
  const canAdd = !!summary && (summary.type === 'direct' || isOwner) && eligible.length > 0;
  const subtitle = isGroup
    ? t('social.conversationCenter.groupSubtitle', { count: summary!.members.length })
    : other
      ? t('social.conversationCenter.directSubtitle', { username: other.username })
      : draft
        ? t('social.conversationCenter.newSubtitle', { username: draft.username })
        : t('social.conversationCenter.defaultSubtitle');
  const calls = callsAvailable() && !!summary;

  return (
    <section className="conversation-centre" data-conversation-id={id ?? ''}>
      <header className="centre-header conversation-header">
        <div className="conversation-header-main">
          {isGroup ? (
            <span className="avatar group-mark" style={{ width: 44, height: 44 }}>
              GR
            </span>
          ) : (
            <Avatar name={title} imageUrl={draft?.avatarUrl ?? other?.avatarUrl} size={44} />
          )}
          <div className="conversation-header-text">
            <span className="kicker">{t(isGroup ? 'social.conversationCenter.groupConversation' : 'social.conversationCenter.directMessage')}</span>
            <h2 className="panel-title conversation-title">{title}</h2>
            <p className="panel-subtitle">{subtitle}</p>
          </div>
        </div>
        <div className="conversation-chips">
          <span className="chip">{t(isGroup ? 'social.conversationCenter.groupTypeChip' : 'social.conversationCenter.directTypeChip')}</span>
          {callParticipants.length > 0 ? <span className="chip is-live">{t('social.inbox.inVoiceCount', { count: callParticipants.length })}</span> : null}
          {summary?.lastMessageAt && Number.isFinite(Date.parse(summary.lastMessageAt)) ? (
            <span className="chip">{t('social.friendsCenter.lastMessageAt', { value: formatDateTime(summary.lastMessageAt, ACTIVITY, locale) })}</span>
          ) : null}
        </div>
        <div className="conversation-actions">
          {calls && summary ? (
            <>
              <button type="button" className="button is-small is-primary" disabled={connecting} onClick={() => void ringConversation(summary, inThisCall)}>
                {connecting ? t('connection.connecting') : t(isGroup ? 'social.actions.startGroupCall' : 'social.actions.call')}
              </button>
              {inThisCall ? (
                <button type="button" className="button is-small is-danger" onClick={() => void leaveCall()}>
                  {t('social.actions.leave')}
                </button>
              ) : (
                <button type="button" className="button is-small" disabled={connecting} onClick={() => void joinCall(summary.id)}>
                  {connecting ? t('connection.connecting') : t('social.actions.join')}
                </button>
              )}
            </>
          ) : null}
          {canAdd ? (
            <button type="button" className="button is-small" onClick={() => setPicker(true)}>
              {t('social.actions.addPeople')}
            </button>
          ) : null}
          {isGroup && isOwner ? (
            <button type="button" className="button is-small" onClick={() => setRenaming(true)}>
              {t('social.actions.renameGroup')}
            </button>
          ) : null}
          {isGroup && summary ? (
            <button type="button" className="button is-small is-ghost is-danger-text" onClick={() => void leaveGroup(summary.id)}>
              {t('social.actions.leaveGroup')}
            </button>
          ) : null}
        </div>
      </header>

      <div className="conversation-summary">
        <p>{t(summary ? (isGroup ? 'social.conversationCenter.summary.group' : 'social.conversationCenter.summary.direct') : 'social.conversationCenter.summary.new')}</p>
        <p className="conversation-safety">
          <b>{t('social.conversationCenter.safeChatLabel')}</b> {t('social.conversationCenter.safeChatBody')}
        </p>
        <div className="pill-row">
          {summary
            ? summary.members.map((m) => (
                <span key={m.userId} className="pill">
                  {m.displayName}
                  {m.isOwner ? t('social.conversationCenter.ownerSuffix') : ''}
                  {isGroup && isOwner && m.userId !== selfId ? (
                    <button
                      type="button"
                      className="pill-remove"
                      aria-label={t('social.actions.removeMember', { name: m.displayName })}
                      title={t('social.actions.removeMember', { name: m.displayName })}
                      onClick={() => void removeGroupMember(summary.id, m.userId)}
                    >
                      ×
                    </button>
                  ) : null}
                </span>
              ))
            : draft
              ? [<span key="shared" className="pill">{draft.sharedServerLabel}</span>]
              : null}
        </div>
        <div className="pill-row">
          {callParticipants.length === 0 ? (
            <span className="friends-hint">{t('social.conversationCenter.noActiveVoice')}</span>
          ) : (
            callParticipants.map((p) => (
              <span key={p.userId} className="pill is-live">
                {p.displayName}
                {p.isMuted ? t('social.conversationCenter.mutedSuffix') : ''}
              </span>
            ))
          )}
        </div>
      </div>

      <Timeline id={id} title={title} summary={summary} draft={draft} />
      <ConversationComposer id={id} summary={summary} draft={draft} title={title} otherUsername={other?.username ?? null} />

      {picker && summary ? (
        <MemberPicker
          title={t(isGroup ? 'social.conversationCenter.modal.groupAddMembersTitle' : 'social.conversationCenter.modal.directToGroupTitle')}
          description={t(isGroup ? 'social.conversationCenter.modal.groupAddMembersDescription' : 'social.conversationCenter.modal.directToGroupDescription')}
          confirmLabel={t(isGroup ? 'social.conversationCenter.modal.groupAddMembersConfirm' : 'social.conversationCenter.modal.directToGroupConfirm')}
          people={eligible}
          initialName={isGroup ? (summary.name ?? '') : ''}
          onSubmit={async (ids, name) => {
            if (await addPeople(summary, ids, name)) setPicker(false);
          }}
          onClose={() => setPicker(false)}
        />
      ) : null}
      {renaming && summary ? <RenameDialog summary={summary} onClose={() => setRenaming(false)} /> : null}
    </section>
  );
}

function Timeline({ id, title, summary, draft }: { id: string | null; title: string; summary: ConversationSummary | null; draft: DirectContact | null }) {
  const { t } = useLocale();
  const selfId = useCurrentUserId();
  const messages = useConversationStore((s) => (id ? s.messages[id] : undefined) ?? MessageList.empty<ConversationMessage>());
  const loading = useConversationStore((s) => (id ? !!s.loading[id] : false));
  const hasMore = useConversationStore((s) => (id ? !!s.hasMore[id] : false));
  const scroller = useRef<HTMLDivElement>(null);
  const restoreFrom = useRef<number | null>(null);
  const TypingLine = shellSlot('typingLine');

  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el) return;
    if (restoreFrom.current !== null) {
      el.scrollTop = el.scrollHeight - restoreFrom.current;
      restoreFrom.current = null;
      return;
    }
    const frame = requestAnimationFrame(() => {
      el.scrollTop = el.scrollHeight;
    });
    return () => cancelAnimationFrame(frame);
  }, [id, messages.length]);

  const loadOlder = () => {
    const el = scroller.current;
    if (!id || !el || loading || !hasMore) return;
    // Set before the older page lands, so the commit that prepends it keeps the same message in view.
    restoreFrom.current = el.scrollHeight - el.scrollTop;
    void loadOlderConversationMessages(id).then((loaded) => {
      if (!loaded) restoreFrom.current = null;
    });
  };

  const other = summary?.type === 'direct' ? (summary.members.find((m) => m.userId !== selfId) ?? summary.members[0]) : null;
  const leadLabel = summary
    ? summary.type === 'group'
      ? t('common.membersCount', { count: summary.members.length })
      : other
        ? `@${other.username}`
        : t('social.conversationCenter.directLeadLabel')
    : draft
      ? `@${draft.username}`
      : t('social.conversationCenter.newLeadLabel');

  return (
    <div className="conversation-timeline" ref={scroller} onScroll={(e) => e.currentTarget.scrollTop < OLDER_THRESHOLD_PX && loadOlder()}>
      {hasMore && !loading ? (
        <button type="button" className="button is-small is-ghost timeline-load-more" onClick={loadOlder}>
          {t('common.loadMore')}
        </button>
      ) : null}
      {!hasMore && !loading ? (
        <div className="conversation-lead">
          {summary?.type === 'group' ? (
            <span className="avatar group-mark" style={{ width: 56, height: 56 }}>
              GR
            </span>
          ) : (
            <Avatar name={title} imageUrl={draft?.avatarUrl ?? other?.avatarUrl} size={56} />
          )}
          <h3>{title}</h3>
          <span className="conversation-lead-label">{leadLabel}</span>
          <p>{t(summary ? (summary.type === 'group' ? 'social.conversationCenter.lead.group' : 'social.conversationCenter.lead.direct') : 'social.conversationCenter.lead.new')}</p>
        </div>
      ) : null}
      {messages.map((m) => (
        <ConversationMessageRow key={m.id} message={m} own={m.authorId === selfId} />
      ))}
      {id && TypingLine ? <TypingLine channelId={id} /> : null}
    </div>
  );
}

function ConversationMessageRow({ message, own }: { message: ConversationMessage; own: boolean }) {
  const { t, locale } = useLocale();
  const invite = message.isDeleted ? null : inviteCodeOf(message.content);
  const time = Number.isFinite(Date.parse(message.createdAt)) ? formatTime(message.createdAt, TIME, locale) : message.createdAt;
  const MessageText = shellSlot('messageText');
  const PreviewCard = shellSlot('linkPreviewCard');
  const ReactionBar = shellSlot('conversationReactionBar');
  const ActionBar = shellSlot('conversationActionBar');
  const Editable = shellSlot('conversationMessageEditor');
  const openProfile = (event: MouseEvent) => {
    event.stopPropagation();
    useProfileStore.getState().openProfile(message.authorId, null);
  };
  return (
    <article className={`conversation-message${own ? ' is-own' : ''}`} data-message-id={message.id}>
      <button type="button" className="message-avatar-button" onClick={openProfile} aria-label={message.authorDisplayName}>
        <Avatar name={message.authorDisplayName || '?'} imageUrl={message.authorAvatarUrl} size={36} />
      </button>
      <div className="message-main">
        <div className="message-header">
          <button type="button" className="message-author" onClick={openProfile}>
            {message.authorDisplayName}
          </button>
          <time className="message-time" dateTime={message.createdAt}>
            {time}
          </time>
          {message.editedAt ? <span className="message-edited">{t('chat.edited')}</span> : null}
        </div>
        {message.replyTo ? (
          <div className="message-reply-preview">
            <span className="message-reply-author">{message.replyTo.authorDisplayName}</span>
            <span className="message-reply-text">{message.replyTo.isDeleted ? t('chat.deletedMessage') : replyExcerpt(message.replyTo.content ?? '')}</span>
          </div>
        ) : null}
        {message.isDeleted ? (
          <p className="message-text is-deleted">{t('chat.deletedMessage')}</p>
        ) : invite ? (
          <InviteCard code={invite} />
        ) : Editable ? (
          <Editable message={message}>
            <div className="message-text">{MessageText ? <MessageText content={message.content} mentions={false} /> : message.content}</div>
          </Editable>
        ) : (
          <div className="message-text">
            {MessageText ? <MessageText content={message.content} mentions={false} /> : message.content}
          </div>
        )}
        {!message.isDeleted && message.linkPreview && PreviewCard ? <PreviewCard preview={message.linkPreview} /> : null}
        {!message.isDeleted && ReactionBar ? (
          <ReactionBar conversationId={message.conversationId} messageId={message.id} reactions={message.reactions} canAdd />
        ) : null}
      </div>
      {ActionBar ? (
        <div className="message-action-slot">
          <ActionBar message={message} />
        </div>
      ) : null}
    </article>
  );
}

function ConversationComposer({
  id,
  summary,
  draft,
  title,
  otherUsername,
}: {
  id: string | null;
  summary: ConversationSummary | null;
  draft: DirectContact | null;
  title: string;
  otherUsername: string | null;
}) {
  const { t } = useLocale();
  const [text, setText] = useState('');
  const [inFlight, setInFlight] = useState(0);
  const latest = useRef('');
  latest.current = text;
  const [preview, setPreview] = useState<DraftLinkPreviewState>({ preview: null, suppressed: false });
  const DraftPreview = shellSlot('draftLinkPreview');
  const typing = useMemo(() => createTypingThrottle(() => id && sendConversationTyping(id).catch(() => undefined)), [id]);
  useEffect(() => () => typing.dispose(), [typing]);

  // Text of an edit whose message was deleted meanwhile joins the draft instead of being lost.
  const handoff = useComposerHandoff((s) => (id ? s.pending[id] : undefined));
  useEffect(() => {
    if (!id || handoff === undefined) return;
    const moved = useComposerHandoff.getState().take(id);
    if (moved) setText((current) => joinDraft(current, moved));
  }, [handoff, id]);

  const placeholder = summary
    ? summary.type === 'group'
      ? t('social.conversationCenter.composer.group', { name: title })
      : otherUsername
        ? t('social.conversationCenter.composer.direct', { username: otherUsername })
        : t('social.conversationCenter.composer.default')
    : draft
      ? t('social.conversationCenter.composer.new', { username: draft.username })
      : t('social.conversationCenter.composer.default');

  const send = async () => {
    const content = text.trim();
    if (!content || inFlight > 0) return;
    setText('');
    setInFlight((n) => n + 1);
    try {
      await sendConversationMessage({
        conversationId: id,
        draft,
        content,
        linkPreview: preview.preview,
        suppressLinkPreview: preview.suppressed,
      });
    } catch {
      // The text comes back unless something new was typed meanwhile.
      if (latest.current === '') setText(content);
    } finally {
      setInFlight((n) => Math.max(0, n - 1));
    }
  };

  return (
    <div className="conversation-composer">
      {DraftPreview ? <DraftPreview text={text} onChange={setPreview} /> : null}
      <div className="composer-row">
        <textarea
          className="composer-input"
          name="conversationMessage"
          rows={1}
          value={text}
          placeholder={placeholder}
          disabled={inFlight > 0}
          onChange={(event) => {
            setText(event.target.value);
            typing.changed(event.target.value);
          }}
          onKeyDown={(event) => {
            if (event.key === 'Enter' && !event.shiftKey) {
              event.preventDefault();
              void send();
            }
          }}
        />
        <button type="button" className="button is-primary is-small" disabled={!text.trim() || inFlight > 0} onClick={() => void send()}>
          {t('chat.send')}
        </button>
      </div>
    </div>
  );
}

function RenameDialog({ summary, onClose }: { summary: ConversationSummary; onClose: () => void }) {
  const { t } = useLocale();
  const [name, setName] = useState(summary.name ?? '');
  const [saving, setSaving] = useState(false);
  const submit = async () => {
    if (!name.trim() || saving) return;
    setSaving(true);
    const ok = await renameGroup(summary.id, name);
    setSaving(false);
    if (ok) onClose();
  };
  return (
    <Dialog label={t('social.rename.title')} onClose={onClose} dismissible={!saving}>
      <span className="kicker">{t('social.rename.kicker')}</span>
      <h2 className="dialog-title">{t('social.rename.title')}</h2>
      <p className="dialog-body">{t('social.rename.body')}</p>
      <form
        className="dialog-form"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <label className="field">
          <span className="field-label">{t('social.rename.heading')}</span>
          <input className="input" name="groupName" maxLength={64} value={name} placeholder={t('social.rename.placeholder')} onChange={(e) => setName(e.target.value)} autoFocus />
        </label>
        <div className="dialog-actions">
          <button type="button" className="button is-ghost" onClick={onClose} disabled={saving}>
            {t('common.cancel')}
          </button>
          <button type="submit" className="button is-primary" disabled={!name.trim() || saving}>
            {saving ? t('social.rename.saving') : t('social.rename.submit')}
          </button>
        </div>
      </form>
    </Dialog>
  );
}

